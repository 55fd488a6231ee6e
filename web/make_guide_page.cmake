# The player's guide (a DOS text file in code page 437) as a page of the site.
execute_process(COMMAND iconv -f CP437 -t UTF-8 ${TEXT} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "iconv could not read ${TEXT}")
endif()
string(REPLACE "\r" "" text "${text}")
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
file(WRITE ${PAGE} "<!DOCTYPE html>
<html lang=\"en\">
<head><meta charset=\"utf-8\"><title>Brixfall v1.54: the player's guide</title>
<style>body{background:#000;color:#aaa;margin:2em}pre{font:16px/1.2 monospace;margin:auto;width:80ch}</style>
</head>
<body><pre>${text}</pre></body>
</html>
")
