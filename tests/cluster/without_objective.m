function fit = without_objective(fit)
  % A mixture fit less its objective, which a sharded fit adds in another order.
  fit = rmfield(fit, 'objective');
  fit.history = rmfield(fit.history, 'objective');
end
