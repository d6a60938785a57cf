DateAdd("m", 1, #1/31/2024#) & FormatNumber(-1234.5, 1, 0, -1)
On Error Resume Next
x = 1/0
ReDim Preserve a(2)
