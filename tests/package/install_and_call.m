function install_and_call(tarball, cmake_mex_dir)
  % Installs the package into a temporary prefix with its own package lists,
  % so the user's are never touched, then calls every function through pkg
  % load: its help tests, and a demo fit that must match the CMake build's bits.
  addpath(cmake_mex_dir);
  before = demo_fit_bits();
  root = tempname();
  mkdir(root);
  cleanup = onCleanup(@() remove_tree(root));
  pkg('prefix', fullfile(root, 'share'), fullfile(root, 'lib'));
  pkg('local_list', fullfile(root, 'local_packages'));
  pkg('global_list', fullfile(root, 'global_packages'));
  unsetenv('LD_PRELOAD');   % a sanitizer runtime preloaded for the MEX files hangs pkg's tools
  pkg('install', '-local', tarball);
  pkg('load', 'mexkernels');
  installed = pkg('list');
  assert(numel(installed) == 1 && strncmp(installed{1}.dir, root, numel(root)), 'not installed under %s', root);

  inst = installed{1}.dir;
  mex_files = regexprep({dir(fullfile(inst, '*.mex')).name}, '\.mex$', '');
  help_files = setdiff(regexprep({dir(fullfile(inst, '*.m')).name}, '\.m$', ''), {'kernel_demo'});
  cmake_files = regexprep({dir(fullfile(cmake_mex_dir, '*.mex')).name}, '\.mex$', '');
  assert(isequal(sort(mex_files), sort(help_files), sort(cmake_files)), ...
         'MEX files %s, help files %s, CMake builds %s', strjoin(mex_files, ' '), ...
         strjoin(help_files, ' '), strjoin(cmake_files, ' '));
  for k = 1:numel(mex_files)
    name = mex_files{k};
    clear('-f', name);
    assert(strcmp(which(name), fullfile(inst, [name '.mex'])), '%s: not the installed MEX file', name);
    assert_entry_only(which(name));
    assert(! isempty(strfind(evalc(['help ' name]), [upper(name) '  '])), '%s: no help', name);
    [passed, total] = test(name, 'quiet');
    assert(total > 0 && passed == total, '%s: %d of %d help tests pass', name, passed, total);
  end
  assert(strcmp(which('kernel_demo'), fullfile(inst, 'kernel_demo.m')), 'the demo is not the installed one');
  assert(isequal(demo_fit_bits(), before), 'the demo fit differs between the package and the CMake build');
  pkg('unload', 'mexkernels');
  printf('install_and_call: %s installed and called: %s\n', tarball, strjoin(mex_files, ', '));
end

function remove_tree(root)
  confirm_recursive_rmdir(false);
  rmdir(root, 's');
end
