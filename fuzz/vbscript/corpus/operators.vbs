2^-1 & -2^2 & 7\2 Mod 3 & (Null & "a") & (&HFFFF + 1)
