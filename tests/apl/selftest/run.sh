#!/bin/sh
# Checks the transcript runner with cat standing in for the interpreter.
runner=$1
dir=$2
fail=0
if ! "$runner" "$dir/echo.aplt" cat; then
  echo "FAIL: echo.aplt should pass"; fail=1
fi
out=$("$runner" "$dir/differs.aplt" cat)
if [ $? -eq 0 ]; then
  echo "FAIL: differs.aplt should fail"; fail=1
fi
case "$out" in
  *"-1 2 4"*"+1 2 3"*) ;;
  *) echo "FAIL: no diff shown for differs.aplt:"; echo "$out"; fail=1 ;;
esac
[ $fail -eq 0 ] && echo "runner self-test passed"
exit $fail
