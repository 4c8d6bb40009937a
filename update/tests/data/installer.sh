#!/bin/sh
# Stands in for a downloaded installer: writes its process id where the test looks, then,
# when asked, stays running (exec keeps the same process id) for the test to end.
echo $$ > "$KYV_UPDATE_TEST_MARKER"
if [ -n "$KYV_UPDATE_TEST_SLEEP" ]; then
    exec sleep "$KYV_UPDATE_TEST_SLEEP"
fi
