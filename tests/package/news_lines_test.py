"""NEWS.md becomes the Debian changelog with every line indented by two
spaces, and Debian's tools want changelog lines of at most 80 characters:
so no line of NEWS.md may be longer than 78. Caught here, at once, rather
than by lintian at the end of a package build."""

import sys

LIMIT = 78

too_long = []
with open(sys.argv[1], encoding="utf-8") as news:
    for number, line in enumerate(news, 1):
        line = line.rstrip("\n")
        if len(line) > LIMIT:
            too_long.append("NEWS.md:%d: %d characters: %s" % (number, len(line), line))
print("\n".join(too_long))
sys.exit(1 if too_long else 0)
