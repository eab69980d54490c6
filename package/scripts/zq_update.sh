#!/bin/bash
# Update of Melvaris: runs the installer unpacked into the scratch folder.
# The manager has made the installer non-interactive and stopped the service beforehand.
set -e
cd /home/ZQ/
echo "Обновление Melvaris: $(pwd)"
bash ./melvaris-install.sh
