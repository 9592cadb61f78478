#!/bin/sh
# The package's strip, as Debian's own packaging strips programs: without the
# compiler's version notes either.
exec strip --remove-section=.comment --remove-section=.note "$@"
