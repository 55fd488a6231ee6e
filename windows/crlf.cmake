# Copies FROM to TO with CR LF line ends.
file(READ ${FROM} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TO} "${text}")
