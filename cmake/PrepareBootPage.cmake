# Puts the configured support address into the boot page. Run with -P:
#   -DINPUT=<index.html> -DOUTPUT=<file> -DSUPPORT=<address>
file(READ "${INPUT}" page)
string(REPLACE "suporte@quadrel.example" "${SUPPORT}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
