return 'demo scripts, version 1'
