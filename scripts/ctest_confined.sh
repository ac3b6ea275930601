#!/usr/bin/env bash
# Runs a build's tests as they must run on anyone's machine: HOME an empty
# folder of their own and no XDG folders named, so a test that reaches the
# user's folders leaves something there; and, under strace, every connection
# a test process opens noted. Fails when the tests fail, when anything was
# left in that HOME, or when a connection went anywhere but loopback.
#
#   scripts/ctest_confined.sh [--untraced] BUILD_DIR [ctest arguments...]
#
# --untraced leaves strace out: LeakSanitizer stops the world through
# ptrace, which a traced process cannot.
set -uo pipefail
trace=yes
if [ "${1:-}" = --untraced ]; then
  trace=no
  shift
fi
dir=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/pellora-test-home-XXXXXX")
connects=$(mktemp "${TMPDIR:-/tmp}/pellora-test-connects-XXXXXX")
trap 'rm -rf "$home" "$connects"' EXIT

# Only the connect calls stop the traced processes (--seccomp-bpf), so the
# tests run at their usual pace. Without ptrace here (some containers), the
# tests run untraced and only the folder is checked.
tracer=()
if [ "$trace" = no ]; then
  :
elif strace -f -qq --seccomp-bpf -e trace=connect -o /dev/null true 2>/dev/null; then
  tracer=(strace -f -qq --seccomp-bpf -e trace=connect -e signal=none -o "$connects")
else
  echo "ctest_confined: no strace or no ptrace here: connections are not checked"
fi

(cd "$dir" && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
  HOME="$home" "${tracer[@]}" ctest "$@")
status=$?

left=$(cd "$home" && find . -mindepth 1 | head -20)
if [ -n "$left" ]; then
  echo "ctest_confined: the tests left this in HOME ($home):"
  echo "$left"
  status=1
fi
# IPv4 and IPv6 connections to anything but 127.0.0.0/8 and ::1 (a DNS
# lookup shows as one to the resolver).
outside=$(grep -E 'sa_family=AF_INET6?,' "$connects" |
  grep -vE 'inet_addr\("127\.|inet_pton\(AF_INET6, "(::1|::ffff:127\.[0-9.]+)"' | head -20 || true)
if [ -n "$outside" ]; then
  echo "ctest_confined: the tests connected beyond loopback:"
  echo "$outside"
  status=1
fi
exit "$status"
