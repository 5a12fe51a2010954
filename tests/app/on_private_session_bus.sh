#!/bin/sh
# Runs the command with a private session bus, which dbus-run-session ends once
# the command has exited, however it exited.
exec dbus-run-session -- "$@"
