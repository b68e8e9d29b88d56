return 'demo scripts, version 2'
