F() & G()
Sub Bump(x)
  x = x + 1
  ReDim Preserve g(9)
End Sub
Dim g()
Function F()
  ReDim g(2)
  On Error Resume Next
  Bump g(1)
  Bump(g(2))
  F = g(1) & Err.Number
End Function
Function G()
  Dim m(1, 1)
  Call Bump(m(1, 1))
  Erase m
  G = m(1, 1)
End Function
