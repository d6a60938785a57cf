F(3) & "_" & UCase("a.txt")
Function F(n)
  If n <= 0 Then F = 0 Else F = n + F(n - 1)
End Function
