function outs = call_named(name, args, nout)
  % feval by name: a function handle would hold the file loaded.
  outs = cell(1, nout);
  [outs{:}] = feval(name, args{:});
end
