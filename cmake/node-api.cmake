# The Node-API version the module is built against, from node-api.json, which
# the artifact check (release/check-artifacts.js) reads too: every import
# must be a Node-API function of this version. Sets HWCRC_NAPI_VERSION.
file(READ "${CMAKE_CURRENT_LIST_DIR}/node-api.json" hwcrc_node_api_json)
string(JSON HWCRC_NAPI_VERSION GET "${hwcrc_node_api_json}" version)
