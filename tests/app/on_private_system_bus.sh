#!/bin/sh
# Runs the command with a private message bus standing in for the system bus.
# dbus-run-session ends that bus once the command has exited, however it
# exited, and every service a test started on it exits with its bus.
exec dbus-run-session -- sh -c 'DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec "$@"' sh "$@"
