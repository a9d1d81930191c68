'use strict';
// Where the configured server binary is: a path (relative ones against the
// first workspace folder) or a name looked up on PATH. Knows nothing of VS
// Code, so that its unit tests run in plain Node.
const fs = require('fs');
const path = require('path');

function isExecutableFile(file) {
  try {
    if (!fs.statSync(file).isFile()) return false;
    fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// Returns the absolute path of the executable, or undefined when there is
// none (missing, a directory, not executable, or an empty setting).
function findServer(configured, { workspaceDir, envPath = process.env.PATH || '' } = {}) {
  const name = typeof configured === 'string' ? configured.trim() : '';
  if (name === '') return undefined;
  if (name.includes('/') || name.includes(path.sep)) {
    const file = path.isAbsolute(name) ? name : path.resolve(workspaceDir || process.cwd(), name);
    return isExecutableFile(file) ? file : undefined;
  }
  for (const dir of envPath.split(path.delimiter)) {
    if (dir === '') continue;
    const file = path.join(dir, name);
    if (isExecutableFile(file)) return file;
  }
  return undefined;
}

module.exports = { findServer };
