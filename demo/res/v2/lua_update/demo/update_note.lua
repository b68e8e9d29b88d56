return 'downloaded with version 2 of the resources'
