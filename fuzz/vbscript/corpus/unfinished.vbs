"unterminated
Select Case 1
Case 1, 2
