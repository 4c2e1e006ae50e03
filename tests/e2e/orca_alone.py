"""Starts Orca as /usr/bin/orca does, without its hunt for other copies: `orca --replace` kills
every Orca of the user, and plain `orca` refuses to start beside one. A test must leave the
Orca of other tests, or of a player on the same machine, alone; its own runs on a session bus
of its own.

Run with the interpreter of /usr/bin/orca: orca_alone.py DEBUG_FILE
"""

import sys

from orca import debug

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)  # read while it is written

from orca import orca  # noqa: E402  (imported after the debug settings, as /usr/bin/orca does)

manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
