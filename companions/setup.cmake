# quarn-setup: the set-up tool (build/bin/quarn-setup).
quarn_program(quarn-setup SOURCES companions/quarn_setup.cpp DEPS app_config_fields)
