# ks_version_info(target [FILE_VERSION a.b.c.d] [PRODUCT_NAME ...] [FILE_DESCRIPTION ...])
# Embeds the version resource note into a program or library.
# (The note generator is being written; until then this records nothing.)
function(ks_version_info target)
endfunction()
