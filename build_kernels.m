function outdir = build_kernels(outdir, kind)
% BUILD_KERNELS  Builds every kernel function at the MATLAB or Octave prompt and adds it to the path.
%
%   build_kernels                builds into the folder build-prompt beside this file
%   build_kernels(OUTDIR)        builds into OUTDIR
%   build_kernels(OUTDIR, 'mex') builds the MEX files alone (in Octave: to run them
%                                instead of the native .oct files)
%   OUTDIR = build_kernels(...)  also returns the folder.
%
%   MATLAB gets the MEX files. Octave gets, for every function, a native .oct
%   file and the MEX file; in one folder Octave runs the .oct file, which
%   gives the same bits and errors at less of the host's cost.
%
%   A file that is newer than every file it is built from (its sources, the
%   headers in their folders, its help file, the library it links,
%   cmake/exact_flags.mk, the list cmake/Kernels.cmake, the linker's export
%   list and this file) is kept; the last line says which were built and
%   which kept.
%
%   The functions and their sources are the ones CMake builds, from the one
%   list cmake/Kernels.cmake: CMake (cmake on the system path, in script mode:
%   no compiler of its own, no configure) writes it out with
%   cmake/BuildList.cmake, with the library's name and the help each .oct
%   file carries. A function NAME links host/LAYER/NAME_LAYER.cpp, its host
%   layer, and the library's sources. Its help file is copied beside it, and
%   so are the fitting functions of fits/ (with their private helpers).
%   Octave gets the .oct files only in the versions whose internals the .oct
%   layer is written for (the list's OCT_VERSIONS); elsewhere the MEX files.
%
%   In Octave on Linux, BSD and macOS the library's sources are one shared
%   library in OUTDIR, libmexkernels-VERSION-DIGEST, named as CMake names it
%   (cmake/Library.cmake), which every file links and finds beside itself:
%   however many files run, the process holds one pool of worker threads. A
%   library of another name left in OUTDIR is deleted. Elsewhere, and in
%   MATLAB, every file links the library's sources itself and so holds worker
%   threads of its own: mex builds MEX files, not a library for them to share,
%   and how a MEX file would find one beside it differs on every platform
%   MATLAB runs on.
%
%   Flags: C++17 and the exact-arithmetic flags of cmake/exact_flags.mk (no
%   contraction into fused multiply-adds, no fast-math), the CMake build's,
%   so every result is the same to the bit; only the entry point (mexFunction,
%   or a .oct file's installer G<NAME>) is exported where the toolchain
%   allows it.
%     Octave  mkoctfile (--mex for MEX files), with -std=c++17, EXACT_FLAGS
%             and hidden visibility; on Linux a linker version script exports
%             the entry point alone, on macOS -exported_symbol. The library:
%             mkoctfile's compiler (mkoctfile -p CXX), -Bsymbolic, the
%             export list cmake/library_exports.map and its exports
%             versioned with the soname.
%     MATLAB  mex -R2018a with the C++ compiler chosen by "mex -setup C++":
%             CXXFLAGS += -std=c++17, EXACT_FLAGS and hidden visibility (gcc,
%             clang); COMPFLAGS += /std:c++17 EXACT_FLAGS_MSVC (MSVC).
%             MATLAB's own export list keeps mexFunction the only entry;
%             linked with MATLAB's libut (-lut), which tells of Ctrl-C.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'build-prompt');
  end
  if nargin < 2
    kind = '';
  end
  if ~any(strcmp(kind, {'', 'mex'}))
    error('build_kernels:badKind', 'build_kernels: KIND must be ''mex'' or left out, not ''%s''', kind);
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  objdir = fullfile(outdir, 'obj');
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  list = build_list(root, objdir);
  if isOctave
    tools = octave_tools(root, fullfile(objdir, 'help'));
  else
    tools = matlab_tools(root);
  end

  % What to build: each function's name, host layer, file, sources, help
  % file and the library it links (''), after the library where there is one.
  layers = {'mex'};
  if isOctave && isempty(kind)
    if any(strcmp(regexprep(OCTAVE_VERSION(), '^(\d+\.\d+).*$', '$1'), list.OCT_VERSIONS))
      layers{end + 1} = 'oct';
    else
      fprintf('build_kernels: the .oct files need Octave %s (their internals), not %s: the MEX files alone\n', ...
              strjoin(list.OCT_VERSIONS, ', '), OCTAVE_VERSION());
    end
  end
  plan = struct('name', {}, 'layer', {}, 'file', {}, 'sources', {}, 'help', {}, 'library', {});
  library = '';
  if tools.shared
    library = tools.library_file(list.LIBRARY_NAME{1});
    plan(1) = struct('name', list.LIBRARY_NAME{1}, 'layer', 'library', 'file', library, ...
                     'sources', {list.LIBRARY_SOURCES}, 'help', '', 'library', '');
  end
  for l = 1:numel(layers)
    layer = layers{l};
    extension = tools.extension;
    if strcmp(layer, 'oct')
      extension = 'oct';
    end
    for t = 1:numel(list.FUNCTIONS)
      name = list.FUNCTIONS{t};
      sources = [{sprintf('host/%s/%s_%s.cpp', layer, name, layer)}, list.([upper(layer) '_HOST_SOURCES'])];
      if isempty(library)
        sources = [sources, list.LIBRARY_SOURCES];
      end
      plan(end + 1) = struct('name', name, 'layer', layer, 'file', [name '.' extension], 'sources', {sources}, ...
                             'help', fullfile(root, list.HELP_FILES{t}), 'library', library);
    end
  end

  % Only the files that are not newer than every file they are built from:
  % their sources, the headers beside those, the help a .oct file carries,
  % the flags, the list, the export list and this file. Every file links the library:
  % one built anew goes into them all, and one linked after a file (in a
  % later second: the files follow it within one) into that file.
  fixed = {fullfile(root, 'cmake', 'exact_flags.mk'), fullfile(root, 'cmake', 'Kernels.cmake'), ...
           [mfilename('fullpath') '.m']};
  stale = arrayfun(@(p) ~is_newer(fullfile(outdir, p.file), [fixed, built_from(root, p)]), plan);
  if ~isempty(library)
    stale = stale | stale(1) | arrayfun(@(p) ~linked_after(outdir, p.file, library), plan);
  end
  current = {plan(~stale).file};
  plan = plan(stale);

  % Every source once, then every function from its objects.
  sources = unique([plan.sources]);
  objects = cell(size(sources));
  for k = 1:numel(sources)
    fprintf('build_kernels: compiling %s\n', sources{k});
    objects{k} = tools.compile(sources{k}, fullfile(objdir, fileparts(sources{k})));
  end
  for m = 1:numel(plan)
    fprintf('build_kernels: linking %s\n', plan(m).file);
    [~, used] = ismember(plan(m).sources, sources);
    if strcmp(plan(m).layer, 'library')
      tools.link_library(objects(used), plan(m).file, outdir);
      remove_other_libraries(outdir, plan(m).file);
      continue;
    end
    tools.unload(plan(m).name);   % a loaded function is not replaced by a new file
    tools.link(objects(used), plan(m), outdir);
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
    built = strjoin({plan.file}, ', ');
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

% What the plan's entry P is built from besides the flags, this file and
% the library.
function files = built_from(root, p)
  files = [{fullfile(root, 'cmake', [p.layer '_exports.map'])}, inputs_of(root, p.sources)];
  if ~isempty(p.help)
    files{end + 1} = p.help;
  end
end

% True when FILE and LIBRARY exist in OUTDIR and FILE was not modified before.
function after = linked_after(outdir, file, library)
  target = dir(fullfile(outdir, file));
  linked = dir(fullfile(outdir, library));
  after = numel(target) == 1 && numel(linked) == 1 && target.datenum >= linked.datenum;
end

% Libraries of other names, from other sources, whose files this build replaces.
function remove_other_libraries(outdir, file)
  others = setdiff({dir(fullfile(outdir, 'libmexkernels-*')).name}, {file});
  for k = 1:numel(others)
    delete(fullfile(outdir, others{k}));
  end
end

% The files a function is built from: its sources and the headers beside them.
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

% The list of cmake/Kernels.cmake as cmake/BuildList.cmake writes it into
% OBJDIR, with the help each .oct file carries (OBJDIR/help/NAME_help.h): a
% struct of its variables, each a cell of words.
function list = build_list(root, objdir)
  script = fullfile(root, 'cmake', 'BuildList.cmake');
  [status, text] = system(sprintf('cmake "-DOUTPUT=%s" -P "%s"', objdir, script));
  if status ~= 0
    error('build_kernels:list', 'build_kernels: cmake -P %s (CMake must be on the system path) failed:\n%s', ...
          script, text);
  end
  list = make_variables(fullfile(objdir, 'kernels.mk'));
end

% The variables NAME := WORDS of a makefile such as cmake/exact_flags.mk: a
% struct of cells of words.
function variables = make_variables(file)
  lines = regexp(fileread(file), '^(\w+) := (.*?)\s*$', 'tokens', 'lineanchors');
  variables = struct();
  for k = 1:numel(lines)
    variables.(lines{k}{1}) = strsplit(lines{k}{2});
  end
end

function tools = octave_tools(root, helpdir)
  exact = make_variables(fullfile(root, 'cmake', 'exact_flags.mk'));
  flags = [{'-std=c++17'}, exact.EXACT_FLAGS, ...
           {'-fvisibility=hidden', '-fvisibility-inlines-hidden', ['-I' root], ['-I' helpdir]}];
  if ~isempty(regexp(computer(), '^i[3-6]86', 'once'))
    flags = [flags, exact.EXACT_FLAGS_X86_32];
  end
  tools.extension = 'mex';
  tools.compile = @(source, dir) octave_compile(root, source, dir, flags);
  tools.unload = @(name) clear('-f', name);
  % A library found beside the files: $ORIGIN, or @loader_path on macOS.
  tools.shared = isunix();
  suffix = '.so';
  if ismac()
    suffix = '.dylib';
  end
  tools.library_file = @(name) ['lib' name suffix];
  tools.link_library = @(objects, file, outdir) octave_link_library(root, objects, file, outdir);
  tools.link = @(objects, p, outdir) octave_link(root, objects, p, outdir);
end

function object = octave_compile(root, source, dir, flags)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  object = fullfile(dir, [base '.o']);
  mode = {'--mex'};
  if strncmp(source, 'host/oct/', 9)
    mode = {};   % Octave's own interface
  end
  mkoctfile(mode{:}, '-c', flags{:}, fullfile(root, source), '-o', object);
end

function octave_link(root, objects, p, outdir)
  % Only the entry point leaves the file: mexFunction, or the installer G<name>.
  if strcmp(p.layer, 'mex')
    entry = 'mexFunction';
    mode = {'--mex'};
  else
    entry = ['G' p.name];
    mode = {};
  end
  if ismac()
    linkFlags = {['-Wl,-exported_symbol,_' entry], '-Wl,-rpath,@loader_path'};
  elseif isunix()
    % $ORIGIN read from a file: mkoctfile hands its link line to a shell, and
    % its Octave function the arguments to another.
    linkFlags = {['-Wl,--version-script=' fullfile(root, 'cmake', [p.layer '_exports.map'])], ...
                 ['-Wl,@' fullfile(root, 'cmake', 'runpath_origin.rsp')]};
  else
    linkFlags = {};
  end
  if ~isempty(p.library)
    [~, library] = fileparts(p.library);
    linkFlags = [{['-L' outdir], ['-l' library(4:end)]}, linkFlags];
  end
  mkoctfile(mode{:}, '-o', fullfile(outdir, [p.name '.' p.layer]), objects{:}, linkFlags{:});
end

% The shared library, linked by mkoctfile's compiler: mkoctfile links only
% files for Octave to load, which it names NAME.mex or NAME.oct.
function octave_link_library(root, objects, file, outdir)
  if ismac()
    flags = {'-dynamiclib', '-install_name', ['@rpath/' file]};
  else
    % Its exports versioned with the soname, as cmake/Library.cmake says why.
    flags = {'-shared', '-Wl,-Bsymbolic', ['-Wl,-soname,' file], '-Wl,--default-symver', ...
             ['-Wl,--version-script=' fullfile(root, 'cmake', 'library_exports.map')]};
  end
  command = sprintf('%s -o "%s"%s%s -pthread', mkoctfile('-p', 'CXX'), fullfile(outdir, file), ...
                    sprintf(' "%s"', objects{:}), sprintf(' "%s"', flags{:}));
  [status, text] = system(command);
  if status ~= 0
    error('build_kernels:link', 'build_kernels: linking %s failed:\n%s', file, text);
  end
end

function tools = matlab_tools(root)
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_kernels:noCompiler', 'no C++ compiler is set up: run "mex -setup C++" first');
  end
  exact = make_variables(fullfile(root, 'cmake', 'exact_flags.mk'));
  if ~isempty(strfind(compiler.ShortName, 'MSVC'))
    flags = {['COMPFLAGS=$COMPFLAGS /std:c++17 ' strjoin(exact.EXACT_FLAGS_MSVC)]};
    objectExt = '.obj';
  else
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 ' strjoin(exact.EXACT_FLAGS) ...
              ' -fvisibility=hidden -fvisibility-inlines-hidden']};
    objectExt = '.o';
    if ispc()
      objectExt = '.obj';
    end
  end
  tools.extension = mexext();
  tools.compile = @(source, dir) matlab_compile(root, source, dir, flags, objectExt);
  tools.unload = @(name) clear(name);
  tools.shared = false;
  tools.link = @(objects, p, outdir) mex('-R2018a', objects{:}, '-lut', '-output', p.name, '-outdir', outdir);
end

function object = matlab_compile(root, source, dir, flags, objectExt)
  if ~exist(dir, 'dir')
    mkdir(dir);
  end
  [~, base] = fileparts(source);
  mex('-R2018a', '-c', flags{:}, ['-I' root], '-outdir', dir, fullfile(root, source));
  object = fullfile(dir, [base objectExt]);
end
