function install_and_call(tarball, cmake_mex_dir)
  % Installs the package into a temporary prefix with its own package lists,
  % so the user's are never touched, then, after pkg load: pkg describe, pkg
  % test (every function's tests), and the demo's fits, which must match the
  % CMake build's bits and recover the demo's truth.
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
  % The package holds what the CMake build puts beside its MEX files, and the demo.
  mex_files = regexprep({dir(fullfile(inst, '*.mex')).name}, '\.mex$', '');
  cmake_files = regexprep({dir(fullfile(cmake_mex_dir, '*.mex')).name}, '\.mex$', '');
  assert(isequal(sort(mex_files), sort(cmake_files)), 'MEX files %s, CMake builds %s', ...
         strjoin(mex_files, ' '), strjoin(cmake_files, ' '));
  for folder = {'', 'private'}
    m_files = setdiff({dir(fullfile(inst, folder{1}, '*.m')).name}, {'kernel_demo.m', 'demo_data.m'});
    cmake_m_files = {dir(fullfile(cmake_mex_dir, folder{1}, '*.m')).name};
    assert(isequal(sort(m_files), sort(cmake_m_files)), '%s: .m files %s, CMake has %s', folder{1}, ...
           strjoin(m_files, ' '), strjoin(cmake_m_files, ' '));
  end
  for k = 1:numel(mex_files)
    name = mex_files{k};
    clear('-f', name);
    assert(strcmp(which(name), fullfile(inst, [name '.mex'])), '%s: not the installed MEX file', name);
    assert_entry_only(which(name));
    assert(! isempty(strfind(evalc(['help ' name]), [upper(name) '  '])), '%s: no help', name);
  end

  described = evalc('pkg(''describe'', ''-verbose'', ''mexkernels'')');
  for text = {'Package name:', 'mexkernels', 'Depends on:', 'fitShareModel', 'fitMixture', 'rowshare'}
    assert(! isempty(strfind(described, text{1})), 'pkg describe does not show %s:\n%s', text{1}, described);
  end
  here = pwd();
  cd(root);   % pkg test writes its log into the current folder
  tested = evalc('pkg(''test'', ''mexkernels'')');
  cd(here);
  summary = @(what) str2double(regexp(tested, ['^\s*' what '\s+(\d+)\s*$'], 'tokens', 'once', 'lineanchors'));
  passed = summary('PASS');
  assert(passed > 0 && summary('FAIL') == 0, 'pkg test mexkernels:\n%s', tested);

  for fit = {'fitShareModel', 'fitMixture', 'kernel_demo'}
    assert(strcmp(which(fit{1}), fullfile(inst, [fit{1} '.m'])), '%s is not the installed one', fit{1});
  end
  assert(isequal(demo_fit_bits(), before), 'the demo fit differs between the package and the CMake build');
  % Both fits, through the demo, recover its truth within four standard errors.
  evalc('r = kernel_demo(0.2, '''');');
  assert(all(abs(r.share.estimate - r.share.truth) <= 4 * r.share.se), 'share model: %s', mat2str(r.share.estimate'));
  assert(all(abs(r.mixture.estimate(:) - r.mixture.truth(:)) <= 4 * r.mixture.se(:)), 'mixture: proportions off');
  pkg('unload', 'mexkernels');
  printf('install_and_call: %s installed, described, tested (%d tests) and fitted\n', tarball, passed);
end

function remove_tree(root)
  confirm_recursive_rmdir(false);
  rmdir(root, 's');
end
