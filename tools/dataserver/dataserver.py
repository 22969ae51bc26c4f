#!/usr/bin/python3
"""Stand-in for the company data server. Start: dataserver.py --data FOLDER;
stop: SIGTERM or Ctrl-C."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zrdataserver.server import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
