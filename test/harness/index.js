'use strict';
// Everything the suites use, from one place.
module.exports = {
  ...require('./suite'),
  ...require('./build'),
  ...require('./suite-files'),
};
