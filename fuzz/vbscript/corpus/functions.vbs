Mid("abc", 2) & Replace("aaa", "a", "b") & Join(Split("a b c"), "-")
