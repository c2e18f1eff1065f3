'use strict';
// Everything the suites use, from one place.
module.exports = {
  ...require('./suite'),
  ...require('./build'),
  ...require('./suite-files'),
  // The runtimes, the legs and how they run.
  pins: require('./pins'),
  legs: require('./legs'),
  emulate: require('./emulate'),
  nodeWrapper: require('./emulate').nodeWrapper,
  fetchRuntime: require('./runtimes').fetchRuntime,
  runtimeExe: require('./runtimes').runtimeExe,
  ...require('./stage'),
  ...require('./legs-runner'),
};
