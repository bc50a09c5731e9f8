function install_and_call(tarball, cmake_mex_dir)
  % Installs the package into a temporary prefix with its own package lists,
  % so the user's are never touched, then, after pkg load: pkg describe, pkg
  % test (every function's tests), and the demo's fits, which must match the
  % CMake build's bits and recover the demo's truth. The functions are called
  % through the .oct files of the package's folder, then through the MEX files
  % of its subfolder mex-only.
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
  % The package holds what the CMake build puts beside its .oct files, and the demo.
  cmake_files = sort(regexprep({dir(fullfile(cmake_mex_dir, '*.oct')).name}, '\.oct$', ''));
  for folder = {'', 'private'}
    m_files = setdiff({dir(fullfile(inst, folder{1}, '*.m')).name}, {'kernel_demo.m', 'demo_data.m'});
    cmake_m_files = {dir(fullfile(cmake_mex_dir, folder{1}, '*.m')).name};
    assert(isequal(sort(m_files), sort(cmake_m_files)), '%s: .m files %s, CMake has %s', folder{1}, ...
           strjoin(m_files, ' '), strjoin(cmake_m_files, ' '));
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

  call_every_function(inst, 'oct', cmake_files, before);
  addpath(fullfile(inst, 'mex-only'));
  call_every_function(fullfile(inst, 'mex-only'), 'mex', cmake_files, before);
  pkg('unload', 'mexkernels');
  printf('install_and_call: %s installed, described, tested (%d tests) and fitted, through .oct and .mex\n', ...
         tarball, passed);
end

function call_every_function(folder, kind, cmake_files, before)
  % The functions of FOLDER are CMake's, each with its help beside it, called
  % through its .KIND file; each passes its help tests, and both fits, through
  % the demo, give the CMake build's bits and recover the demo's truth within
  % four standard errors. Every kernel file loaded before is dropped first, so
  % that these run on the library beside them.
  files = sort(regexprep({dir(fullfile(folder, ['*.' kind])).name}, ['\.' kind '$'], ''));
  assert(isequal(files, cmake_files), '.%s files %s, CMake builds %s', kind, strjoin(files, ' '), ...
         strjoin(cmake_files, ' '));
  clear(files{:});
  for k = 1:numel(files)
    name = files{k};
    clear('-f', name);
    assert(strcmp(which(name), fullfile(folder, [name '.' kind])), '%s: not the installed .%s file', name, kind);
    assert_entry_only(which(name));
    assert(exist(fullfile(folder, [name '.m']), 'file') == 2, '%s: no help beside the .%s file', name, kind);
    assert(! isempty(strfind(evalc(['help ' name]), [upper(name) '  '])), '%s: no help', name);
    [passed, total] = test(name, 'quiet');
    assert(total > 0 && passed == total, '%s.%s: %d of %d help tests pass', name, kind, passed, total);
  end
  assert(isequal(demo_fit_bits(), before), 'the demo fit differs between the package''s .%s files and CMake''s', kind);
  evalc('r = kernel_demo(0.2, '''');');
  assert(all(abs(r.share.estimate - r.share.truth) <= 4 * r.share.se), 'share model: %s', mat2str(r.share.estimate'));
  assert(all(abs(r.mixture.estimate(:) - r.mixture.truth(:)) <= 4 * r.mixture.se(:)), 'mixture: proportions off');
  assert(is_mapped(kernel_library(folder)), 'the .%s files do not run on the library beside them', kind);
end

function remove_tree(root)
  confirm_recursive_rmdir(false);
  rmdir(root, 's');
end
