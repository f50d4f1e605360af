# Writes OUT, a header holding the text of IN as the character array NAME.
file(READ ${IN} content)
file(WRITE ${OUT} "#pragma once\n// Made by the build from ${IN}.\ninline constexpr char ${NAME}[] = R\"tavi(${content})tavi\";\n")
