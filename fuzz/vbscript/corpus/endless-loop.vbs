G()
Function G()
  Do
  Loop
End Function
