S()
Function S()
  Dim s: s = "x"
  While True
    s = s & s
  Wend
End Function
