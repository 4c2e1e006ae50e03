"""Prints the name that Orca speaks for each role given (Atspi.Role's names), one a line.
at-spi2-core renames some from release to release: from 2.50 on, a push button is a "button".

Run with the interpreter of /usr/bin/orca: role_names.py ROLE...
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

for role in (getattr(Atspi.Role, name) for name in sys.argv[1:]):
    if hasattr(Atspi, "role_get_localized_name"):  # at-spi2-core 2.50 and later, Orca 48
        print(Atspi.role_get_localized_name(role))
    else:  # Orca 43 asks ATK
        gi.require_version("Atk", "1.0")
        from gi.repository import Atk
        print(Atk.role_get_localized_name(Atk.role_for_name(Atspi.role_get_name(role))))
