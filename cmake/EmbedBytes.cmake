# Writes the bytes of INPUT to OUTPUT as an array initialiser list ("0x59,0x6f,..."), so a
# text file is compiled in byte for byte. Run with cmake -P.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp" "${bytes}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
