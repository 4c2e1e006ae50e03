"""Starts Orca as /usr/bin/orca does, without its hunt for other copies: `orca --replace` kills
every Orca of the user, and plain `orca` refuses to start beside one. A test must leave the
Orca of other tests, or of a player on the same machine, alone; its own runs on a session bus
of its own.

Run with the interpreter of /usr/bin/orca: orca_alone.py DEBUG_FILE
"""

import importlib.util
import sys

from orca import debug

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
# Line-buffered, so that the test reads each utterance while Orca runs; /usr/bin/orca's own
# --debug-file is written through a full buffer.
debug.debugFile = open(sys.argv[1], "w", buffering=1)

# Orca 48 echoes a key pressed in a window by moving its focus, unspoken, to the control that the
# key has focused already, and then says nothing when that control reports its focus.


def either(owner, new_name, old_name):
    """Orca 48 (Debian 13) names its functions in snake case, Orca 43 (Debian 12) in camel case."""
    return getattr(owner, new_name, None) or getattr(owner, old_name)


if importlib.util.find_spec("orca.settings"):  # Orca 43 and 48
    from orca import settings

    settings.enableKeyEcho = False
    # imported after the debug settings, as /usr/bin/orca does
    from orca import orca, settings_manager

    manager = either(settings_manager, "get_manager", "getManager")()
    manager.activate(None, {})
    sys.path.insert(0, either(manager, "get_prefs_dir", "getPrefsDir")())
else:  # Orca 51 keeps its settings in GSettings, and this one for the run alone
    # first, as /usr/bin/orca has it: Orca's modules import one another in circles
    from orca import debugging_tools_manager  # noqa: F401
    from orca import orca, typing_echo_presenter

    typing_echo_presenter.get_presenter().set_key_echo_enabled(False)
sys.exit(orca.main())
