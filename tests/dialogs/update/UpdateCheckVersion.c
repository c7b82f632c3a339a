/* The version file needs some code to be a library; nothing calls it. */
int pw_update_check_version_file(void) { return 197; }
