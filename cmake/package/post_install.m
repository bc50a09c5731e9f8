function post_install(desc)
  % Run by pkg install. pkg test also searches the package's architecture
  % folder, and stops when it does not exist: the MEX files live beside their
  % help files in the main folder, so that folder is made, empty (pkg
  % uninstall removes it).
  if ~exist(desc.archprefix, 'dir')
    mkdir(desc.archprefix);
  end
end
