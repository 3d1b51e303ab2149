#!/bin/sh
# The update launcher. kelvo writes it into its folder when the user agrees
# to update, starts it in a session of its own (no terminal) and closes. It
# runs the update script with every line of output going to kelvoupload.log,
# then removes itself. A launcher left behind by an interrupted attempt is
# replaced by the next one.
cd "$(dirname "$0")" || exit 1
# The log is appended to, never written through a link someone left in its
# place.
if [ -L kelvoupload.log ]; then rm -f kelvoupload.log; fi
exec >>kelvoupload.log 2>&1 </dev/null
sh ./kelvoupload.sh
rm -f ./kelvo.sh
