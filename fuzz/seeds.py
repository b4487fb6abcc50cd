#!/usr/bin/env python3
"""Writes the seed inputs of corpus/<target>/. Targets that split their input with FuzzedDataProvider take
their numbers and switches from the end of the input and their texts from the front, a text ending at a
backslash followed by another character; the seeds are laid out that way so that each starts on a real path."""
import pathlib

here = pathlib.Path(__file__).resolve().parent
corpus = here / "corpus"

OPTIONS = b"""# options
MEMORYALLOCATION=20000000
OPACITY=230
UDPPORT=0
PERSONALTECHNOLOGY=MDB
PERSONALPROVIDER=SQLite
PERSONALPASSPHRASE=secret
SYSTEMDBTECHNOLOGY=MDB
SHAREDUSE=YES
SHAREDDBTECHNOLOGY=PGSQL
SHAREDPROVIDER=PostgreSQL
SHAREDDATASOURCE=db.example.com:5432
SHAREDDATABASE=mivora
SHAREDUSERID=mivora
SHAREDPASSWORD=change-me
"""

KEYS = b"""# keys
SharedKXMenu=CTRL+ALT+S
PersonalKXMenu=CTRL+ALT+P
AddTemporaryKX=CTRL+ALT+INSERT
RemoveTopWindow=CTRL+ALT+SPACE
Undo=CTRL+ALT+F12
Search=CTRL+ALT+*
Export=ALT+-
TextManipulation=CTRL+ALT+
Bad=CTRL+ALT+FOO
Single=K
"""

TEXT = "first line, one\r\nsecond\tline, two 12\r\n  third   line  \r\nC:\\Temp\\file.txt\r\nDim x As Integer\r\n\r\n".encode()
SECOND = "two\r\nthird\r\nfour".encode()


def text(value: bytes) -> bytes:
    # A text taken by ConsumeRandomLengthString: backslashes doubled, ended by a backslash and a letter.
    return value.replace(b"\\", b"\\\\") + b"\\e"


def tail(*numbers: int) -> bytes:
    # Bytes consumed from the end: the first number listed is the last byte.
    return bytes(reversed(numbers))


def write(target: str, name: str, data: bytes) -> None:
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


write("options_file", "default", OPTIONS)
write("options_file", "windows", OPTIONS.replace(b"\n", b"\r\n").replace(b"secret", b"Gr\xfc\xdfe"))
write("options_file", "bad_number", b"INDENT=99999\nOPACITY=1.5\n")

write("key_file", "default", text(b"CTRL+ALT+F1") + KEYS + tail(0, 0, 0, 0, 0))
write("key_file", "refusals", text(b"ALT+F99999") + KEYS + tail(0x55, 0x55, 0x55, 0x55, 0))

write("template_expansion", "rows", text(b"Dear %1 %2, row ##\r\n") + b"Ann,Lee\r\nBob,Ray\r\n"
      + tail(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0))
write("template_expansion", "tabs", text(b"%2-%1-%10") + b";\r\na;b\r\nc\td\r\n" + tail(0xFF, 0xFF, 0x0F, 0x40, 0, 0, 0, 0))

write("replace_wildcard", "found", text(b"%1") + text(b"value") + b"  a %1 b %1  " + tail(0xFF, 0xFF, 0xFF, 0, 0, 0))
write("replace_wildcard", "absent", text(b"##") + text(b"x") + b"  no mark here  " + tail(0xFF, 0xFF, 0xFF, 0, 0, 0))

write("copied_range", "range", b"Folder\tKey\tValue\r\nA\tk1\t\"multi\r\nline\"\r\nA\tk2\t\"say \"\"hi\"\"\"\r\n" + tail(1))
write("copied_range", "identity", b"IDENTITY\tname\tcolour\r\nfruit\tapple\tred\r\n\"un\"closed\tx\r\n" + tail(1))
write("copied_range", "roundtrip", text(b"a\tb") + text(b"c\r\nd") + text(b"\"q\"") + tail(0, 0, 2, 0, 0, 0))

for row in range(96):
    write("text_commands", f"row{row:02d}", text(SECOND) + TEXT + tail(row, 0xFF, 0xFF, 0xFF, *([0] * 12)))

write("system_text", "lines", b"caf\xc3\xa9\r\nline\n\n\xef\xbb\xbfx\r\r\n\xe2\x82\xac\xf0\x9f\x98\x80\xc3" + tail(1, 3, 5, 2, 7))
write("system_text", "pieces", b"\xe2\x82\n\xff\r\n" * 4 + tail(0, 8, 1, 1, 2, 3, 5, 8, 13, 21))
