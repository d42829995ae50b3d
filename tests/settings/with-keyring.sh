#!/bin/sh
# Runs a test program against a desktop keyring of its own: a private session bus and GNOME Keyring
# with a new login keyring in a temporary home, so that nobody's own keyring is touched.
set -eu
Home=$(mktemp -d)
trap 'rm -rf "$Home"' EXIT
export HOME="$Home" XDG_DATA_HOME="$Home/data" XDG_CONFIG_HOME="$Home/config" XDG_RUNTIME_DIR="$Home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
    printf "test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
    TALLYVANE_TEST_KEYRING=1 "$@"' with-keyring "$@"
