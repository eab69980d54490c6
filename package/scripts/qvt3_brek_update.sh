#!/bin/bash
# Database update of this edition: runs the installer of the unpacked distribution.
# The manager has made the installer non-interactive and stopped Melvaris beforehand.
set -e
cd /home/tavrinel_brek_linux/
echo "Обновление баз данных: $(pwd)"
bash ./install_server.sh
