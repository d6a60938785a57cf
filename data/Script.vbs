' Your own functions for the script step (VBScript). With the script step on, the new name
' is the value of the replace text as an expression: put meta-expressions in quotes to use
' them as text, for example
'     MyName("\t") & "\e"
' Each row is evaluated on its own; keep no state from row to row. Scripts cannot reach
' files, programs or the network, and each evaluation has a time limit.
'
' Function MyName(title)
'     MyName = UCase(Left(title, 1)) & Mid(title, 2)
' End Function
