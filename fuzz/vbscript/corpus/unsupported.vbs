x(((((((((1)))))))))
Class C
End Class
