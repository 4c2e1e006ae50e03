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
# Line-buffered, so that the test reads each utterance while Orca runs; /usr/bin/orca's own
# --debug-file is written through a full buffer.
debug.debugFile = open(sys.argv[1], "w", buffering=1)

from orca import settings  # noqa: E402

# Orca 48 echoes a key pressed in a window by moving its focus, unspoken, to the control that the
# key has focused already, and then says nothing when that control reports its focus.
settings.enableKeyEcho = False

# imported after the debug settings, as /usr/bin/orca does
from orca import orca, settings_manager  # noqa: E402


def either(owner, new_name, old_name):
    """Orca 48 (Debian 13) names its functions in snake case, Orca 43 (Debian 12) in camel case."""
    return getattr(owner, new_name, None) or getattr(owner, old_name)


manager = either(settings_manager, "get_manager", "getManager")()
manager.activate(None, {})
sys.path.insert(0, either(manager, "get_prefs_dir", "getPrefsDir")())
sys.exit(orca.main())
