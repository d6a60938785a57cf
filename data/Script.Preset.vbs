' Functions shipped with Vexmoor for the script step. Your own go into Script.vbs
' (Edit Script); a function defined there again replaces the one here.

' The text with the first letter of every word raised: "the big day" -> "The Big Day".
Function ProperCase(text)
    Dim words, i
    words = Split(text, " ")
    For i = 0 To UBound(words)
        If Len(words(i)) > 0 Then
            words(i) = UCase(Left(words(i), 1)) & LCase(Mid(words(i), 2))
        End If
    Next
    ProperCase = Join(words, " ")
End Function

' The number n with zeros in front up to width digits: PadNumber(7, 3) -> "007".
Function PadNumber(n, width)
    Dim s
    s = CStr(n)
    If Len(s) < width Then s = String(width - Len(s), "0") & s
    PadNumber = s
End Function

' The text with every run of spaces, "_" and "-" made one separator: Squeeze("a  _b", "_") -> "a_b".
Function Squeeze(text, separator)
    Dim re
    Set re = New RegExp
    re.Pattern = "[ _-]+"
    re.Global = True
    Squeeze = re.Replace(text, separator)
End Function
