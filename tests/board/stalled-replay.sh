#!/bin/sh
# Stands in for a replay that takes long: the worker running it is killed
# meanwhile, and another worker replays the ride with the real program.
exec sleep 60
