# Turns one Markdown guide into a page of the HTML help (cmake -P).
#   CMARK   the cmark-gfm program
#   INPUT   the guide (.md)
#   OUTPUT  the page (.html)
execute_process(
    COMMAND ${CMARK} --unsafe --extension table --extension autolink --extension strikethrough
            ${INPUT}
    OUTPUT_VARIABLE body
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmark-gfm could not read ${INPUT}")
endif()
# Links between the guides lead to their pages.
string(REPLACE "href=\"docs/" "href=\"" body "${body}")
string(REGEX REPLACE "href=\"([A-Za-z0-9_-]+)\\.md" "href=\"\\1.html" body "${body}")
set(title "Vexmoor")
if(body MATCHES "<h1>([^<]*)</h1>")
    set(title "${CMAKE_MATCH_1} - Vexmoor")
endif()
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
<style>
body { max-width: 60em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.4; }
pre, code { background: #f3f3f3; }
pre { padding: 0.5em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; vertical-align: top; }
</style>
</head>
<body>
<p><a href=\"index.html\">Vexmoor help</a></p>
${body}</body>
</html>
")
