function outdir = build_kernels(outdir)
% BUILD_KERNELS  Builds every MEX function at the MATLAB or Octave prompt and adds it to the path.
%
%   build_kernels            builds into the folder build-prompt beside this file
%   build_kernels(OUTDIR)    builds into OUTDIR
%   OUTDIR = build_kernels(...) also returns the folder.
%
%   A MEX file that is newer than every file it is built from (its sources,
%   the headers in their folders, cmake/exact_flags.mk, the linker's export
%   list and this file) is kept; the last line says which were built and
%   which kept.
%
%   The MEX functions and their sources are the ones CMake builds:
%   host/mex/CMakeLists.txt lists the host layer's sources and each MEX
%   function with add_kernel_mex(NAME FOLDER); each folder's CMakeLists.txt
%   lists its kernel sources with target_sources(kernels PRIVATE SOURCE...). A
%   MEX function links host/mex/NAME_mex.cpp, the host layer, and the kernel
%   sources of FOLDER and of frame/. Its help file FOLDER/NAME.m is copied
%   beside it, and so are the fitting functions of fits/ (with their private
%   helpers).
%
%   Flags: C++17 and the exact-arithmetic flags of cmake/exact_flags.mk (no
%   contraction into fused multiply-adds, no fast-math), the CMake build's,
%   so every result is the same to the bit; only mexFunction is exported
%   where the toolchain allows it.
%     Octave  mkoctfile --mex, with -std=c++17, EXACT_FLAGS and hidden
%             visibility; on Linux a linker version script exports
%             mexFunction alone, on macOS -exported_symbol.
%     MATLAB  mex -R2018a with the C++ compiler chosen by "mex -setup C++":
%             CXXFLAGS += -std=c++17, EXACT_FLAGS and hidden visibility (gcc,
%             clang); COMPFLAGS += /std:c++17 EXACT_FLAGS_MSVC (MSVC).
%             MATLAB's own export list keeps mexFunction the only entry.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'build-prompt');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  objdir = fullfile(outdir, 'obj');
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isOctave
    tools = octave_tools(root);
  else
    tools = matlab_tools(root);
  end

  % What to build: each MEX function's name, sources and help file.
  frameSources = kernel_sources(root, 'frame');
  hostText = fileread(fullfile(root, 'host', 'mex', 'CMakeLists.txt'));
  hostList = regexp(hostText, 'set\(_mex_host_sources([^)]*)\)', 'tokens', 'once');
  hostSources = strcat('host/mex/', regexp(hostList{1}, '(\w+\.cpp)', 'match'));
  targets = regexp(hostText, 'add_kernel_mex\(\s*(\w+)\s+(\w+)\s*\)', 'tokens');
  plan = struct('name', {}, 'sources', {}, 'help', {});
  for t = 1:numel(targets)
    [name, folder] = targets{t}{:};
    plan(end + 1) = struct('name', name, ...
                           'sources', {[{['host/mex/' name '_mex.cpp']}, hostSources, frameSources, ...
                                        kernel_sources(root, folder)]}, ...
                           'help', fullfile(root, folder, [name '.m']));
  end

  % Only the MEX files that are not newer than every file they are built
  % from: their sources, the headers beside those, the flags and this file.
  fixed = {fullfile(root, 'cmake', 'exact_flags.mk'), fullfile(root, 'cmake', 'mex_exports.map'), ...
           [mfilename('fullpath') '.m']};
  stale = arrayfun(@(p) ~is_newer(fullfile(outdir, [p.name '.' tools.extension]), ...
                                 [fixed, inputs_of(root, p.sources)]), plan);
  current = {plan(~stale).name};
  plan = plan(stale);

  % Every source once, then every MEX function from its objects.
  sources = unique([plan.sources]);
  objects = cell(size(sources));
  for k = 1:numel(sources)
    fprintf('build_kernels: compiling %s\n', sources{k});
    objects{k} = tools.compile(sources{k}, fullfile(objdir, fileparts(sources{k})));
  end
  for m = 1:numel(plan)
    fprintf('build_kernels: linking %s\n', plan(m).name);
    tools.unload(plan(m).name);   % a loaded MEX file is not replaced by a new one
    [~, used] = ismember(plan(m).sources, sources);
    tools.link(objects(used), plan(m).name, outdir);
    if exist(plan(m).help, 'file')
      copyfile(plan(m).help, outdir);
    end
  end
  if exist(objdir, 'dir')
    remove_tree(objdir);
  end
  copy_fits(root, outdir);
  addpath(outdir);
  built = 'nothing';
  if ~isempty(plan)
    built = strjoin({plan.name}, ', ');
  end
  kept = '';
  if ~isempty(current)
    kept = sprintf('; kept %s (newer than their sources)', strjoin(current, ', '));
  end
  fprintf('build_kernels: built %s%s; %s is on the path\n', built, kept, outdir);
end

% True when FILE exists and was modified after every one of INPUTS.
function newer = is_newer(file, inputs)
  newer = false;
  target = dir(file);
  if numel(target) ~= 1
    return;
  end
  for k = 1:numel(inputs)
    input = dir(inputs{k});
    if input.datenum >= target.datenum
      return;
    end
  end
  newer = true;
end

% The files a MEX file is built from: its sources and the headers beside them.
function files = inputs_of(root, sources)
  files = fullfile(root, sources);
  folders = unique(cellfun(@fileparts, files, 'UniformOutput', false));
  for k = 1:numel(folders)
    headers = dir(fullfile(folders{k}, '*.h'));
    files = [files, fullfile(folders{k}, {headers.name})];
  end
end

function copy_fits(root, outdir)
  for folder = {'', 'private'}
    target = fullfile(outdir, folder{1});
    if ~exist(target, 'dir')
      mkdir(target);
    end
    copyfile(fullfile(root, 'fits', folder{1}, '*.m'), target);
  end
end

function remove_tree(folder)
  if exist('OCTAVE_VERSION', 'builtin')
    asked = confirm_recursive_rmdir(false);   % Octave would ask at the prompt
    restore = onCleanup(@() confirm_recursive_rmdir(asked));
  end
  rmdir(folder, 's');
end

% The sources that target_sources(kernels PRIVATE ...) lists in FOLDER.
function sources = kernel_sources(root, folder)
  text = fileread(fullfile(root, folder, 'CMakeLists.txt'));
  lists = regexp(text, 'target_sources\(\s*kernels\s+PRIVATE([^)]*)\)', 'tokens');
  sources = {};
  for k = 1:numel(lists)
    sources = [sources, strcat([folder '/'], strsplit(strtrim(lists{k}{1})))];
  end
end

% The flag list NAME of cmake/exact_flags.mk, as a cell of words.
function flags = exact_flags(root, name)
  text = fileread(fullfile(root, 'cmake', 'exact_flags.mk'));
  line = regexp(text, ['^' name ' := (.*?)\s*$'], 'tokens', 'once', 'lineanchors');
  flags = strsplit(line{1});
end

function tools = octave_tools(root)
  flags = [{'-std=c++17'}, exact_flags(root, 'EXACT_FLAGS'), ...
           {'-fvisibility=hidden', '-fvisibility-inlines-hidden', ['-I' root]}];
  if ~isempty(regexp(computer(), '^i[3-6]86', 'once'))
    flags = [flags, exact_flags(root, 'EXACT_FLAGS_X86_32')];
  end
  if ismac()
    linkFlags = {'-Wl,-exported_symbol,_mexFunction'};
  elseif isunix()
    linkFlags = {['-Wl,--version-script=' fullfile(root, 'cmake', 'mex_exports.map')]};
  else
    linkFlags = {};
  end
  tools.extension = 'mex';
  tools.compile = @(source, dir) octave_compile(root, source, dir, flags);
  tools.unload = @(name) clear('-f', name);
  tools.link = @(objects, name, outdir) ...
      mkoctfile('--mex', '-o', fullfile(outdir, [name '.mex']), objects{:}, linkFlags{:});
end

function object = octave_compile(root, source, dir, flags)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  object = fullfile(dir, [base '.o']);
  mkoctfile('--mex', '-c', flags{:}, fullfile(root, source), '-o', object);
end

function tools = matlab_tools(root)
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_kernels:noCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  if ~isempty(strfind(compiler.ShortName, 'MSVC'))
    flags = {['COMPFLAGS=$COMPFLAGS /std:c++17 ' strjoin(exact_flags(root, 'EXACT_FLAGS_MSVC'))]};
    objectExt = '.obj';
  else
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin(exact_flags(root, 'EXACT_FLAGS')) ...
              ' -fvisibility=hidden -fvisibility-inlines-hidden']};
    objectExt = '.o';
    if ispc()
      objectExt = '.obj';
    end
  end
  tools.extension = mexext();
  tools.compile = @(source, dir) matlab_compile(root, source, dir, flags, objectExt);
  tools.unload = @(name) clear(name);
  tools.link = @(objects, name, outdir) mex('-R2018a', objects{:}, '-output', name, '-outdir', outdir);
end

function object = matlab_compile(root, source, dir, flags, objectExt)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  mex('-R2018a', '-c', flags{:}, ['-I' root], '-outdir', dir, fullfile(root, source));
  object = fullfile(dir, [base objectExt]);
end
